import type { ReactNode } from "react";

export type StrokeIconProps = {
  size?: number;
  stroke?: number;
  /** Round corners where lines meet; the ends are always round. */
  round?: boolean;
  className?: string;
  children: ReactNode;
};

/** A line drawing on a 24-unit grid, stroked in the current text colour. */
export function StrokeIcon({ size = 17, stroke = 2, round = true, className, children }: StrokeIconProps) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={stroke}
      strokeLinecap="round"
      strokeLinejoin={round ? "round" : undefined}
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}
