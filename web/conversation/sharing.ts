import { errorText } from "@/frame/errorText";
import { NoKey } from "@/sealing/errors";
import type { SpaceBox } from "@/sealing/primitives";

// Sharing files: each one sealed on the device, uploaded as opaque bytes and
// attached to the conversation, one after another.

export const MAX_FILES = 5;
export const MAX_FILE_BYTES = 52_428_800;
export const NO_KEY_TO_SHARE = "You can't share files here until someone in this conversation shares its key with you.";

export type ShareDeps = {
  waitingForKey: boolean;
  seal(bytes: Uint8Array, meta: { name: string; mime: string; size: number }): Promise<{ iv: string; data: Uint8Array; meta: SpaceBox }>;
  uploadUrl(): Promise<string>;
  upload(url: string, data: Uint8Array): Promise<Response>;
  attach(args: { storageId: string; kind: "image" | "file"; meta: SpaceBox; blobIv: string }): Promise<unknown>;
  setError(text: string | null): void;
};

class ShareFailure extends Error {}

async function shareOne(file: File, deps: ShareDeps) {
  if (file.size > MAX_FILE_BYTES) throw new ShareFailure(`${file.name} is over the 50 MB limit.`);
  const mime = file.type || "application/octet-stream";
  const bytes = new Uint8Array(await file.arrayBuffer());
  const sealed = await deps.seal(bytes, { name: file.name, mime, size: file.size });
  const url = await deps.uploadUrl();
  const answer = await deps.upload(url, sealed.data);
  if (!answer.ok) throw new ShareFailure(`Upload failed (${answer.status})`);
  const { storageId } = (await answer.json()) as { storageId: string };
  await deps.attach({ storageId, kind: mime.startsWith("image/") ? "image" : "file", meta: sealed.meta, blobIv: sealed.iv });
}

function failureText(error: unknown, name: string) {
  if (error instanceof NoKey) return NO_KEY_TO_SHARE;
  return errorText(error, `Could not share ${name}.`);
}

/** Shares the first five files; a failure is shown and the next file goes on. */
export async function shareFiles(files: readonly File[], deps: ShareDeps): Promise<void> {
  if (files.length === 0) return;
  deps.setError(null);
  if (deps.waitingForKey) {
    deps.setError(NO_KEY_TO_SHARE);
    return;
  }
  let failure: string | null = null;
  for (const file of files.slice(0, MAX_FILES)) {
    try {
      await shareOne(file, deps);
    } catch (error) {
      failure = failureText(error, file.name);
      deps.setError(failure);
    }
  }
  const leftOut = files.length - MAX_FILES;
  if (leftOut > 0) {
    const note = `You can share ${MAX_FILES} files at a time: ${leftOut} ${leftOut === 1 ? "was" : "were"} left out.`;
    deps.setError(failure === null ? note : `${failure} ${note}`);
  }
}

/** Posts sealed bytes to an upload address. */
export function uploadBytes(url: string, data: Uint8Array): Promise<Response> {
  return fetch(url, { method: "POST", headers: { "Content-Type": "application/octet-stream" }, body: data as BlobPart });
}
