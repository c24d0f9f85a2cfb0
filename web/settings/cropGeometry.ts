// The cropper's arithmetic, free of the page: the picture's centre sits (ox, oy)
// stage pixels from the stage's centre, drawn at `base` × `zoom` picture pixels per
// stage pixel, and always covers the stage.

export type CropView = { zoom: number; ox: number; oy: number };
export type PictureSize = { width: number; height: number };

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 4;
export const START_VIEW: CropView = { zoom: 1, ox: 0, oy: 0 };

const within = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** At zoom 1 the picture's shorter side exactly fills the stage. */
export function baseScale(stage: number, picture: PictureSize): number {
  return stage / Math.min(picture.width, picture.height);
}

/** Zoom held to 1..4, offsets held so that no edge of the picture enters the stage. */
export function clampView(view: CropView, picture: PictureSize, stage: number): CropView {
  const zoom = within(view.zoom, MIN_ZOOM, MAX_ZOOM);
  const s = baseScale(stage, picture) * zoom;
  const mx = Math.max(0, (s * picture.width - stage) / 2);
  const my = Math.max(0, (s * picture.height - stage) / 2);
  return { zoom, ox: within(view.ox, -mx, mx), oy: within(view.oy, -my, my) };
}

/** Zooms by `factor` keeping the stage point (px, py) over the same picture point, unless a limit intervenes. */
export function zoomAbout(view: CropView, factor: number, px: number, py: number, picture: PictureSize, stage: number): CropView {
  const zoom = within(view.zoom * factor, MIN_ZOOM, MAX_ZOOM);
  const r = zoom / view.zoom;
  const ox = r * view.ox + (1 - r) * (px - stage / 2);
  const oy = r * view.oy + (1 - r) * (py - stage / 2);
  return clampView({ zoom, ox, oy }, picture, stage);
}

/** Moves the picture by a drag of (dx, dy) stage pixels. */
export function panBy(view: CropView, dx: number, dy: number, picture: PictureSize, stage: number): CropView {
  return clampView({ ...view, ox: view.ox + dx, oy: view.oy + dy }, picture, stage);
}

/** The square of picture pixels under the stage. */
export function cropSquare(view: CropView, picture: PictureSize, stage: number): { x: number; y: number; side: number } {
  const s = baseScale(stage, picture) * view.zoom;
  return {
    x: (-stage / 2 - view.ox) / s + picture.width / 2,
    y: (-stage / 2 - view.oy) / s + picture.height / 2,
    side: stage / s,
  };
}

/** Where the whole picture is drawn on the stage, and at what size. */
export function drawRect(view: CropView, picture: PictureSize, stage: number) {
  const s = baseScale(stage, picture) * view.zoom;
  return { x: stage / 2 + view.ox - (s * picture.width) / 2, y: stage / 2 + view.oy - (s * picture.height) / 2, w: s * picture.width, h: s * picture.height };
}

/** The stage's side in layout pixels for a window. */
export function stageSide(innerWidth: number, innerHeight: number): number {
  return Math.round(Math.min(300, innerWidth - 84, 0.42 * innerHeight));
}

/** Backing-store pixels per layout pixel: the device ratio (1 when unknown), at most 3, rounded. */
export function canvasRatio(devicePixelRatio: number | undefined): number {
  return Math.round(Math.min(3, devicePixelRatio || 1));
}

/** The zoom factor of one wheel step. */
export function wheelFactor(deltaY: number): number {
  return Math.exp(-deltaY / 320);
}
