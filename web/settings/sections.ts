// The sheet's sections and the one-line summary each shows in the list.
import { SHAPE_LABEL, shapeOf } from "@/frame/shapes";
import { DEFAULT_PREFERENCES } from "@/convex/shared/preferences";
import { NOTIFY_SOUND_INFO, REACTION_EFFECT_INFO, notifySoundOf, reactionFxOf } from "./choices";

export const SETTINGS_SECTIONS = [
  { key: "profile", title: "Profile", tint: "--ha4" },
  { key: "company", title: "Company", tint: "--ha7" },
  { key: "appearance", title: "Appearance", tint: "--ha6" },
  { key: "reactions", title: "Reactions", tint: "--ha0" },
  { key: "sounds", title: "Sounds", tint: "--ha5" },
  { key: "privacy", title: "Privacy & encryption", tint: "--ha3" },
  { key: "account", title: "Account", tint: "--ha7" },
] as const;

export type SectionKey = (typeof SETTINGS_SECTIONS)[number]["key"];

/** What the summaries read of the profile. */
export type SettingsProfile = {
  name: string;
  handle: string;
  dept?: string;
  avatarColor: number;
  photo: string | null;
  role: "admin" | "member";
  textSize?: number;
  shape?: string;
  reactionFx?: string;
  notifySound?: string;
  tapSound?: boolean;
};

export type SummaryInput = {
  profile: SettingsProfile | null | undefined;
  companyName: string | null;
  ready: boolean;
};

export function sectionSummary(key: SectionKey, { profile, companyName, ready }: SummaryInput): string {
  switch (key) {
    case "profile":
      return profile ? profile.dept || "Add your department" : "";
    case "company":
      if (!companyName) return "";
      return profile?.role === "admin" ? `${companyName} · you're an admin` : companyName;
    case "appearance":
      return `${profile?.textSize ?? DEFAULT_PREFERENCES.textSize}% text · ${SHAPE_LABEL[shapeOf(profile?.shape)]} shape`;
    case "reactions":
      return REACTION_EFFECT_INFO[reactionFxOf(profile?.reactionFx)].label;
    case "sounds":
      return `${NOTIFY_SOUND_INFO[notifySoundOf(profile?.notifySound)].label} · taps ${profile?.tapSound === false ? "off" : "on"}`;
    case "privacy":
      return ready ? "Encrypted · unlocked here" : "Locked";
    case "account":
      return profile ? `Signed in as ${profile.name}` : "Signed in";
  }
}
