import type { ImgHTMLAttributes } from "react";
import { preload } from "react-dom";
import { mark3dWidth } from "./mark3d";

export const MARK3D_STILL = "/brand/kivo-mark-3d.png";

export type Mark3DImageProps = { size: number } & Omit<ImgHTMLAttributes<HTMLImageElement>, "size">;

/** The still 3D mark, `size` px high; any other prop goes to the img and may replace these. */
export function Mark3DImage({ size, ...rest }: Mark3DImageProps) {
  // A pre-rendered page that shows the still asks for it in its head.
  preload(MARK3D_STILL, { as: "image" });
  return (
    // The inline height keeps the box exact: the reset's automatic height would follow the file's own ratio.
    <img src={MARK3D_STILL} width={mark3dWidth(size)} height={size} style={{ height: size }} alt="" aria-hidden="true" draggable={false} {...rest} />
  );
}
