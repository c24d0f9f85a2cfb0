import { memo } from "react";
import { Avatar } from "@/frame/Avatar";
import { Glyph } from "./icons";

type Face = { name: string; avatarColor: number; photo: string | null; dept?: string };

/** The rail's foot: who is signed in, and the way to settings. */
export const RailFoot = memo(function RailFoot({ profile, onSettings }: { profile: Face | null | undefined; onSettings: () => void }) {
  return (
    <div className="rail-foot">
      {profile ? (
        <Avatar name={profile.name} color={profile.avatarColor} photo={profile.photo} size="34px" fontSize="12px" />
      ) : (
        <span className="h-[34px] w-[34px] shrink-0 animate-pulse rounded-full bg-[var(--line)]" />
      )}
      <span className="grid min-w-0 flex-1">
        <b className="truncate text-[13.5px]">{profile?.name ?? " "}</b>
        <small className="truncate text-[12px] text-[var(--muted)]">
          {profile ? (profile.dept ?? "Add your department") : " "}
        </small>
      </span>
      <button type="button" className="tool" aria-label="Settings" title="Settings" onClick={onSettings}>
        <Glyph name="gear" />
      </button>
    </div>
  );
});
