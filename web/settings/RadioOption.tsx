import type { ReactNode } from "react";

/** One choice of a settings radio group; "on" marks the chosen one for the styles. */
export function RadioOption({ on, className, extra, onChoose, children }: { on: boolean; className: string; extra?: string; onChoose: () => void; children: ReactNode }) {
  return (
    <button type="button" role="radio" aria-checked={on} className={[className, on ? "on" : "", extra ?? ""].filter(Boolean).join(" ")} onClick={onChoose}>
      {children}
    </button>
  );
}
