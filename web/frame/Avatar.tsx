import { initials, personHue } from "./hue";

/** What an avatar draws of a person. */
export type PersonFace = { name: string; avatarColor: number; photo: string | null };

export type AvatarProps = {
  name: string;
  color: number;
  photo?: string | null;
  size?: string;
  fontSize?: string;
  ring?: boolean;
  className?: string;
};

/** Round initials on the person's hue, with the photo over them when there is one. */
export function Avatar({ name, color, photo, size = "var(--av)", fontSize = "var(--avf)", ring = false, className = "" }: AvatarProps) {
  const classes = ["av", personHue(color), ring ? "av-ring" : "", className].filter(Boolean).join(" ");
  return (
    <span title={name} className={classes} style={{ width: size, height: size, fontSize }}>
      {initials(name)}
      {photo ? <img className="av-img" src={photo} alt="" draggable={false} /> : null}
    </span>
  );
}
