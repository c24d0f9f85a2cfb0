import { memo } from "react";
import Link from "next/link";
import { Avatar } from "@/frame/Avatar";
import { spaceHue } from "@/frame/hue";
import { useNow } from "@/frame/useNow";
import { typingLine } from "@/frame/words";
import type { SpaceRow } from "@/data/spaces";
import { unreadText } from "./railModel";

const KIND_TAG = { duet: null, loop: "Loop", commons: "Commons" } as const;

type RailRowProps = {
  row: SpaceRow;
  href: string;
  /** The second line when nobody in the space types. */
  preview: string;
  open: boolean;
  showKind: boolean;
};

/**
 * One conversation in the rail: its face, name, last line and badges; it renders again
 * only when one of them changes, or each second while someone in it types.
 */
export const RailRow = memo(function RailRow({ row, href, preview, open, showKind }: RailRowProps) {
  const now = useNow(row.typing.length > 0, 1000);
  const typingNow = typingLine(row.typing, now);
  const typing = typingNow !== null;
  const line = typingNow ?? preview;
  const tag = showKind ? KIND_TAG[row.kind] : null;
  const bold = open || row.unread > 0;
  const live = row.kind !== "duet" && row.hereNow > 0 && row.unread === 0 && !row.mentionsMe;
  return (
    <Link href={href} className={`rail-item ${spaceHue(row._id)}${open ? " on" : ""}`} aria-current={open ? "page" : undefined}>
      <span className="row-span-2 self-center">
        {row.kind === "duet" && row.other ? (
          <span className="relative inline-block">
            <Avatar name={row.other.name} color={row.other.avatarColor} photo={row.other.photo} size="40px" fontSize="14px" />
            {row.other.here && <span className="presence-dot" />}
          </span>
        ) : (
          <span className="space-tile rail-tile">{row.mark}</span>
        )}
      </span>
      <span className="flex min-w-0 items-center gap-1.5">
        <span className="truncate text-[14px]" style={{ fontWeight: bold ? 650 : 520 }}>
          {row.name}
        </span>
        {tag && <span className="rail-kind">{tag}</span>}
      </span>
      <span className="row-span-2 flex items-center gap-1 self-center">
        {row.mentionsMe && <span className="badge mention">@</span>}
        {row.unread > 0 && <span className="badge">{unreadText(row.unread)}</span>}
        {live && <span className="live-dot" aria-label="People here now" />}
      </span>
      <span className={`truncate text-[12px] text-[var(--muted)]${typing ? " rail-typing" : ""}`}>{line}</span>
    </Link>
  );
});
