"use client";

import { useId } from "react";
import { MARK_H, MARK_W, markMarkup, type MarkVariant } from "./mark";

export type BrandMarkProps = { size?: number; variant?: MarkVariant; title?: string; className?: string };

/** The flat mark as inline SVG, `size` px high; each instance has its own gradient ids. */
export function BrandMark({ size = 28, variant = "color", title, className }: BrandMarkProps) {
  const prefix = "mark" + useId().replace(/[^A-Za-z0-9]/g, "");
  const label = title ? { role: "img", "aria-label": title } : { "aria-hidden": true as const };
  return (
    <svg
      viewBox={`0 0 ${MARK_W} ${MARK_H}`}
      width={(size * MARK_W) / MARK_H}
      height={size}
      className={className}
      {...label}
      dangerouslySetInnerHTML={{ __html: markMarkup(variant, prefix) }}
    />
  );
}
