import type { ReactNode } from "react";
import { PAGE, cardColours, type Tone } from "./palette";

export type BrandCardProps = { tone: Tone; caption: string; className: string; children: ReactNode };

/** One card of a brand page: its content, then a small caption in the card's own colours. */
export function BrandCard({ tone, caption, className, children }: BrandCardProps) {
  return (
    <div className={className} style={cardColours(tone)}>
      {children}
      <small className="text-[12px]" style={tone === "dark" ? undefined : { color: PAGE.muted }}>
        {caption}
      </small>
    </div>
  );
}
