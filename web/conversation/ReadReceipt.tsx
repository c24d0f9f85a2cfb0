import { Avatar, type PersonFace } from "@/frame/Avatar";
import { firstName } from "@/frame/words";

export type ReadReceiptProps = { readers: readonly (PersonFace & { userId: string })[]; duet: boolean; onOpen(): void };

function byLine(names: string[]): string {
  if (names.length === 1) return ` by ${names[0]}`;
  if (names.length === 2) return ` by ${names[0]} and ${names[1]}`;
  return ` by ${names.length}`;
}

/** "Sent", or "Seen" with who; pressing shows each person's read state. */
export function ReadReceipt({ readers, duet, onOpen }: ReadReceiptProps) {
  if (readers.length === 0) {
    return (
      <button type="button" className="seen seen-btn" title="See who hasn't read it yet" onClick={onOpen}>
        · Sent
      </button>
    );
  }
  return (
    <button type="button" className="seen seen-yes seen-btn" title="See when each person read it" onClick={onOpen}>
      · Seen{duet ? "" : byLine(readers.map((r) => firstName(r.name)))}
      <span className="seen-avs">
        {readers.slice(0, 3).map((r) => (
          <Avatar key={r.userId} name={r.name} color={r.avatarColor} photo={r.photo} size="16px" fontSize="7px" ring />
        ))}
      </span>
    </button>
  );
}
