// Decoding a picked file for the cropper: a bitmap upright by the file's own
// orientation where the page can, else an image element.

export type LoadedPicture = { source: CanvasImageSource; width: number; height: number; release: () => void };

export const NOT_AN_IMAGE = "That file isn't an image.";
export const UNREADABLE = "Couldn't read that image.";

export async function loadPicture(file: Blob): Promise<LoadedPicture> {
  if (!file.type.startsWith("image/")) throw new Error(NOT_AN_IMAGE);
  if (typeof createImageBitmap === "function") {
    try {
      const bitmap = await createImageBitmap(file, { imageOrientation: "from-image" });
      return { source: bitmap, width: bitmap.width, height: bitmap.height, release: () => bitmap.close() };
    } catch {
      // Fall through to the image element.
    }
  }
  const url = URL.createObjectURL(file);
  const image = new Image();
  try {
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Error(UNREADABLE));
      image.src = url;
    });
  } catch (failure) {
    URL.revokeObjectURL(url);
    throw failure;
  }
  return { source: image, width: image.naturalWidth, height: image.naturalHeight, release: () => URL.revokeObjectURL(url) };
}

/** Draws the square (x, y, side) of the picture onto a 512 × 512 JPEG. */
export async function cropToJpeg(picture: LoadedPicture, square: { x: number; y: number; side: number }): Promise<Blob> {
  const canvas = document.createElement("canvas");
  canvas.width = 512;
  canvas.height = 512;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(UNREADABLE);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(picture.source, square.x, square.y, square.side, square.side, 0, 0, 512, 512);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", 0.86));
  if (!blob) throw new Error(UNREADABLE);
  return blob;
}
