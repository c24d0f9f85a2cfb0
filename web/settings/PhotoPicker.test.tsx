// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";

const backend = fakeBackend();
const { calls } = backend;
vi.mock("@/data/profiles", () => ({
  usePhotoUploadUrl: backend.mutation("profiles:photoUploadUrl"),
  useSetPhoto: backend.mutation("profiles:setPhoto"),
}));
vi.mock("@/accounts/CompanyProvider", () => ({ useCompany: () => ({ companyId: "k1" }) }));
// The cropper stands in as a button that hands over a JPEG at once.
const cropped: string[] = [];
vi.mock("./PhotoCropper", () => ({
  PhotoCropper: ({ file, onDone }: { file: File; onDone: (b: Blob) => void }) => {
    cropped.push(file.name);
    return (
      <button type="button" onClick={() => onDone(new Blob(["jpeg"], { type: "image/jpeg" }))}>
        Use photo
      </button>
    );
  },
}));

const { PhotoPicker } = await import("./PhotoPicker");

let screen: Screen;
let statuses: string[];
const uploads: { url: string; type: string | null }[] = [];
let answer: Response;

beforeEach(() => {
  backend.reset();
  backend.resolveWith((name) => (name === "profiles:photoUploadUrl" ? "http://backend/upload" : null));
  statuses = [];
  cropped.length = 0;
  uploads.length = 0;
  answer = new Response(JSON.stringify({ storageId: "st1" }), { status: 200 });
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    uploads.push({ url, type: new Headers(init.headers).get("Content-Type") });
    return answer;
  });
});
afterEach(() => {
  screen?.unmount();
  vi.unstubAllGlobals();
});

async function show(photo: string | null = null) {
  screen = await render(<PhotoPicker name="Ada Lind" color={3} photo={photo} onStatus={(t) => statuses.push(t)} />);
}
async function pick(file: File) {
  const input = screen.container.querySelector("input[type=file]") as HTMLInputElement;
  Object.defineProperty(input, "files", { configurable: true, value: [file] });
  await act(async () => void input.dispatchEvent(new Event("change", { bubbles: true })));
}
const image = (name: string, size = 1000) => new File([new Uint8Array(size)], name, { type: "image/png" });

describe("PhotoPicker", () => {
  test("crops, uploads the JPEG to the given address and attaches it", async () => {
    await show();
    await pick(image("me.png"));
    await screen.click(screen.button("Use photo"));
    await act(async () => {});
    expect(uploads).toEqual([{ url: "http://backend/upload", type: "image/jpeg" }]);
    expect(calls).toEqual([
      ["profiles:photoUploadUrl", { companyId: "k1" }],
      ["profiles:setPhoto", { companyId: "k1", storageId: "st1" }],
    ]);
    expect(statuses).toEqual(["Photo updated"]);
  });

  test("a file over 5 MB is refused before cropping", async () => {
    await show();
    await pick(image("huge.png", 5 * 1024 * 1024 + 1));
    expect(cropped).toEqual([]);
    expect(statuses).toEqual(["That photo is over 5 MB. Pick a smaller one."]);
  });

  test("the same file picked twice opens the cropper both times", async () => {
    await show();
    const file = image("me.png");
    await pick(file);
    await screen.click(screen.button("Use photo"));
    await act(async () => {});
    await pick(file);
    expect(cropped).toEqual(["me.png", "me.png"]);
  });

  test("a refused upload says so, attaches nothing and drops the preview", async () => {
    answer = new Response("no", { status: 400 });
    await show();
    await pick(image("me.png"));
    await screen.click(screen.button("Use photo"));
    await act(async () => {});
    expect(statuses).toEqual(["The upload didn't go through."]);
    expect(calls.map(([name]) => name)).toEqual(["profiles:photoUploadUrl"]);
    expect(screen.container.querySelector("img")).toBeNull();
    expect(screen.buttons("Remove")).toEqual([]);
  });

  test("removing sends null and reports; a failure reports the backend's sentence", async () => {
    await show("http://backend/photo");
    await screen.click(screen.button("Remove"));
    expect(calls).toEqual([["profiles:setPhoto", { companyId: "k1", storageId: null }]]);
    backend.failWith(new Error("Uncaught Error: You are not a member of that company."));
    await screen.click(screen.button("Remove"));
    expect(statuses).toEqual(["Photo removed", "You are not a member of that company."]);
  });
});
