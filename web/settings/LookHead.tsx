import type { ReactNode } from "react";

/** A settings card's heading with its current value (a pill) or a control at the right. */
export function LookHead({ title, value, children }: { title: string; value?: string; children?: ReactNode }) {
  return (
    <div className="look-head">
      <h3>{title}</h3>
      {value !== undefined && <span className="look-value">{value}</span>}
      {children}
    </div>
  );
}
