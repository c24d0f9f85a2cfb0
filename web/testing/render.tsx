import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

// Renders into a happy-dom document and drives it as a person would.

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export type Screen = {
  container: HTMLElement;
  text: () => string;
  button: (label: string | RegExp) => HTMLButtonElement;
  buttons: (label: string | RegExp) => HTMLButtonElement[];
  click: (el: Element) => Promise<void>;
  type: (el: HTMLInputElement, value: string) => Promise<void>;
  rerender: (ui: ReactNode) => Promise<void>;
  unmount: () => void;
};

const matches = (text: string, label: string | RegExp) => (typeof label === "string" ? text.trim() === label : label.test(text));

export async function render(ui: ReactNode): Promise<Screen> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  let root: Root;
  await act(async () => {
    root = createRoot(container);
    root.render(ui);
  });
  const buttons = (label: string | RegExp) =>
    [...container.querySelectorAll("button")].filter((b) => matches(b.textContent ?? "", label)) as HTMLButtonElement[];
  return {
    container,
    text: () => container.textContent ?? "",
    buttons,
    button: (label) => {
      const found = buttons(label);
      if (found.length !== 1) throw new Error(`expected one button ${label}, found ${found.length}`);
      return found[0];
    },
    click: async (el) => {
      await act(async () => {
        (el as HTMLElement).click();
      });
    },
    type: async (el, value) => {
      await act(async () => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
        setter.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
      });
    },
    rerender: async (next) => {
      await act(async () => root.render(next));
    },
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
  };
}
