"use client";

import type { CSSProperties, ReactNode } from "react";
import { Avatar } from "@/frame/Avatar";
import { useE2EE } from "@/sealing/E2EEProvider";
import { SETTINGS_SECTIONS, sectionSummary, type SectionKey, type SettingsProfile } from "./sections";
import { ChevronRight, SectionIcon } from "./icons";

export type SettingsNavProps = {
  wide: boolean;
  inForce: SectionKey | null;
  profile: SettingsProfile | null | undefined;
  companyName: string | null;
  onPick: (section: SectionKey) => void;
  closeButton: ReactNode;
};

/** The list of sections; on a phone it opens with the user's own card instead of "Profile". */
export function SettingsNav({ wide, inForce, profile, companyName, onPick, closeButton }: SettingsNavProps) {
  const { phase } = useE2EE();
  const summary = { profile, companyName, ready: phase === "ready" };
  const listed = wide ? SETTINGS_SECTIONS : SETTINGS_SECTIONS.filter((s) => s.key !== "profile");
  return (
    <nav className="settings-nav" aria-label="Settings sections">
      <div className="settings-nav-hd">
        <h2>Settings</h2>
        {!wide && closeButton}
      </div>
      {!wide && profile && (
        <button type="button" className="settings-me" onClick={() => onPick("profile")}>
          <Avatar name={profile.name} color={profile.avatarColor} photo={profile.photo} size="52px" fontSize="18px" />
          <span className="settings-me-text">
            <b>{profile.name}</b>
            <span>
              @{profile.handle}
              {profile.dept ? ` · ${profile.dept}` : ""}
            </span>
          </span>
          <ChevronRight />
        </button>
      )}
      <div className="settings-nav-list">
        {listed.map((section) => {
          const on = section.key === inForce;
          return (
            <button
              key={section.key}
              type="button"
              className={on ? "settings-nav-item on" : "settings-nav-item"}
              aria-current={on ? "page" : undefined}
              onClick={() => onPick(section.key)}
            >
              <span className="settings-ic" style={{ "--ic": `var(${section.tint})` } as CSSProperties}>
                <SectionIcon section={section.key} />
              </span>
              <span className="settings-nav-text">
                <b>{section.title}</b>
                <span>{sectionSummary(section.key, summary)}</span>
              </span>
              {!wide && <ChevronRight />}
            </button>
          );
        })}
      </div>
    </nav>
  );
}
