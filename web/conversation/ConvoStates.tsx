import { Avatar } from "@/frame/Avatar";
import type { SpaceView } from "@/data/spaces";
import { firstName } from "@/frame/words";

const SKELETON = [
  { width: "62%", mine: false },
  { width: "44%", mine: true },
  { width: "70%", mine: false },
  { width: "38%", mine: true },
];

/** Placeholder rows while the space and its messages load. */
export function ConvoSkeleton({ hue }: { hue: string }) {
  return (
    <div className={`convo ${hue}`} aria-busy="true">
      <div className="convo-aurora" aria-hidden="true" />
      <div className="convo-skeleton">
        {SKELETON.map((r, i) => (
          <div key={i} className={r.mine ? "skel-row mine" : "skel-row"}>
            {r.mine ? null : <span className="skel-av" />}
            <span className="skel-bubble" style={{ width: r.width }} />
          </div>
        ))}
      </div>
    </div>
  );
}

/** A space nobody has written in yet. */
export function EmptyConvo({ space }: { space: SpaceView }) {
  if (space.kind === "duet" && space.other) {
    const o = space.other;
    return (
      <div className="convo-empty">
        <Avatar name={o.name} color={o.avatarColor} photo={o.photo} size="64px" fontSize="22px" />
        <h2>Your duet with {firstName(o.name)}</h2>
        <p>Only the two of you can see this conversation. Say hello.</p>
      </div>
    );
  }
  return (
    <div className="convo-empty">
      <span className="space-tile convo-tile big">{space.mark}</span>
      <h2>{space.name} is quiet</h2>
      <p>{space.purpose || "Nobody has said anything yet."} Kivo the first message.</p>
    </div>
  );
}
