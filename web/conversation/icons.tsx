// The composer's icons: 24-unit strokes with round ends.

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
