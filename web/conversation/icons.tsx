// The conversation's icons: 24-unit strokes with round ends.

const stroke = { fill: "none", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round" } as const;

export function PaperclipIcon({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" {...stroke} strokeWidth={1.8}>
      <path d="M21 11.5 12.5 20a5 5 0 0 1-7-7l8-8a3.4 3.4 0 0 1 4.8 4.8l-8 8a1.8 1.8 0 0 1-2.5-2.5l7.4-7.4" />
    </svg>
  );
}

export function SendArrowIcon() {
  return (
    <svg width={17} height={17} viewBox="0 0 24 24" aria-hidden="true" {...stroke} strokeWidth={2.1}>
      <path d="M12 19V5M6 11l6-6 6 6" />
    </svg>
  );
}

function RowIcon({ d, fill = false, size = 15 }: { d: string[]; fill?: boolean; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" {...stroke} fill={fill ? "currentColor" : "none"} strokeWidth={1.9}>
      {d.map((p) => (
        <path key={p} d={p} />
      ))}
    </svg>
  );
}

export const ReplyIcon = () => <RowIcon d={["M21 11.5a8.4 8.4 0 0 1-9 8.4L3 21l1.1-3.8A8.4 8.4 0 1 1 21 11.5z"]} />;
export const EditIcon = () => <RowIcon d={["M12 20h9", "M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"]} />;
export const NoteIcon = () => <RowIcon d={["M6 3h12v18l-6-4-6 4z"]} />;
export const NotedMark = () => <RowIcon d={["M6 3h12v18l-6-4-6 4z"]} fill size={9} />;
export const PinIcon = () => <RowIcon d={["M12 17v5", "M9 3h6l-1 6 3 3v2H7v-2l3-3z"]} />;
export const DeleteIcon = () => <RowIcon d={["M3 6h18M8 6V4h8v2M6 6l1 14h10l1-14"]} />;

/** The close cross of the panel and sheets. */
export function CloseIcon() {
  return (
    <svg width={13} height={13} viewBox="0 0 24 24" aria-hidden="true" {...stroke} strokeWidth={2.2}>
      <path d="M18 6 6 18M6 6l12 12" />
    </svg>
  );
}
