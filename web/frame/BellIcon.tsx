import { StrokeIcon } from "./StrokeIcon";

/** The bell of reminders: the picker, the due banner and the reminders page. */
export function BellIcon({ size = 16 }: { size?: number }) {
  return (
    <StrokeIcon size={size} stroke={2.2}>
      <path d="M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9" />
      <path d="M10.3 21a1.94 1.94 0 0 0 3.4 0" />
    </StrokeIcon>
  );
}
