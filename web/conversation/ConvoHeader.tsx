import { memo } from "react";
import Link from "next/link";
import { Avatar } from "@/frame/Avatar";
import { useBack } from "@/frame/navigation";
import type { SpaceView } from "@/data/spaces";

export type ConvoHeaderProps = { space: SpaceView; backHref: string; detailsHref: string; withoutKeys: number };

const KIND_LABEL = { duet: "Duet", loop: "Loop", commons: "Commons" } as const;
const line = { fill: "none", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round" } as const;

export function encryptionTip(withoutKeys: number): string {
  if (withoutKeys <= 0) return "End-to-end encrypted — only the people in this conversation can read it.";
  const who = withoutKeys === 1 ? `${withoutKeys} person here hasn't` : `${withoutKeys} people here haven't`;
  return `End-to-end encrypted. ${who} turned on encryption yet — they'll be able to read new messages once they do.`;
}

/** Who is here and how many: the line under the space's name. */
export function presenceLine(space: SpaceView): string {
  if (space.kind === "duet") return [space.other?.dept, space.other ? (space.other.here ? "Here now" : "Away") : ""].filter(Boolean).join(" · ");
  return `${space.memberCount} in the loop · ${space.here.length} here now`;
}

/** The conversation's header: back on phones, and the way to the details page. It renders for its space's view, not for each message. */
export const ConvoHeader = memo(function ConvoHeader({ space, backHref, detailsHref, withoutKeys }: ConvoHeaderProps) {
  const back = useBack();
  const live = space.kind === "duet" ? space.other?.here === true : space.here.length > 0;
  return (
    <header className="convo-hd">
      <Link href={backHref} className="tool" aria-label="Back" onClick={back}>
        <svg width={20} height={20} viewBox="0 0 24 24" aria-hidden="true" {...line} strokeWidth={2.2}>
          <path d="m15 18-6-6 6-6" />
        </svg>
      </Link>
      <Link href={detailsHref} className="convo-who" title="Details">
        {space.kind === "duet" && space.other ? (
          <span className="convo-face">
            <Avatar name={space.other.name} color={space.other.avatarColor} photo={space.other.photo} size="44px" fontSize="15px" />
            {space.other.here ? <span className="presence-dot" aria-label="Here now" /> : null}
          </span>
        ) : (
          <span className="space-tile convo-tile">{space.mark}</span>
        )}
        <span className="convo-title">
          <span className="convo-name-line">
            <span className="convo-name">{space.name}</span>
            <span className="kind-tag hidden sm:inline-flex">{KIND_LABEL[space.kind]}</span>
            <span className="enc-tag" title={encryptionTip(withoutKeys)}>
              <svg width={11} height={11} viewBox="0 0 24 24" aria-hidden="true" {...line} strokeWidth={2.4}>
                <rect x={4} y={11} width={16} height={10} rx={2.5} />
                <path d="M8 11V8a4 4 0 0 1 8 0v3" />
              </svg>
              <span className="hidden sm:inline">Encrypted</span>
            </span>
          </span>
          <span className="convo-sub">
            {live ? <span className="live-dot" /> : null}
            {presenceLine(space)}
          </span>
        </span>
      </Link>
      {space.kind !== "duet" && space.here.length > 0 ? (
        <span className="convo-here hidden md:flex">
          {space.here.slice(0, 5).map((p) => (
            <Avatar key={p.userId} name={p.name} color={p.avatarColor} photo={p.photo} size="30px" fontSize="11px" ring />
          ))}
        </span>
      ) : null}
    </header>
  );
});
