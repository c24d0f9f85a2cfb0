import type { ImgHTMLAttributes } from "react";
import { preload } from "react-dom";
import { mark3dWidth } from "./geometry";

export const MARK3D_STILL = "/brand/kivo-mark-3d.png";
/** The same still 144 px high: sharp at twice the size of any mark up to 72 px high, at a tenth of the memory. */
export const MARK3D_STILL_SMALL = "/brand/kivo-mark-3d-small.png";
const SMALL_UP_TO = 72;

/** The still for a mark `size` px high: the small one wherever it is still drawn at 2× or finer. */
export function mark3dStill(size: number): string {
  return size <= SMALL_UP_TO ? MARK3D_STILL_SMALL : MARK3D_STILL;
}

export type Mark3DImageProps = { size: number } & Omit<ImgHTMLAttributes<HTMLImageElement>, "size">;

/** The still 3D mark, `size` px high; any other prop goes to the img and may replace these. */
export function Mark3DImage({ size, ...rest }: Mark3DImageProps) {
  // A pre-rendered page that shows the still asks for it in its head.
  const src = mark3dStill(size);
  preload(src, { as: "image" });
  return (
    // The inline height keeps the box exact: the reset's automatic height would follow the file's own ratio.
    <img src={src} width={mark3dWidth(size)} height={size} style={{ height: size }} alt="" aria-hidden="true" draggable={false} {...rest} />
  );
}
