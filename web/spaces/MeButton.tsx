import { memo } from "react";
import { Avatar } from "@/frame/Avatar";

type Face = { name: string; avatarColor: number; photo: string | null };

/** The user's avatar as the button that opens settings (a grey disc while the profile loads). */
export const MeButton = memo(function MeButton({ profile, className, onClick }: { profile: Face | null | undefined; className: string; onClick: () => void }) {
  return (
    <button type="button" className={className} aria-label="Settings" onClick={onClick}>
      {profile ? (
        <Avatar name={profile.name} color={profile.avatarColor} photo={profile.photo} size="36px" fontSize="13px" />
      ) : (
        <span className="block h-9 w-9 rounded-full bg-[var(--line)]" />
      )}
    </button>
  );
});
