"use client";

import { memo, useCallback, useEffect, useState, type ReactNode } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { CompanyPanel } from "@/accounts/CompanyPanel";
import { useWide } from "@/frame/useNow";
import { SettingsNav } from "./SettingsNav";
import { SETTINGS_SECTIONS, type SectionKey } from "./sections";
import { useTransient } from "./useStatus";
import { useSavePreference } from "./useSavePreference";
import { ProfileSection, type ProfileEdits } from "./ProfileSection";
import { AppearanceSection } from "./AppearanceSection";
import { ReactionsSection } from "./ReactionsSection";
import { SoundsSection } from "./SoundsSection";
import { PrivacySection } from "./PrivacySection";
import { AccountSection } from "./AccountSection";
import { ChevronLeft, CrossIcon } from "./icons";
import "./settings.css";

export type SettingsSheetProps = { open: boolean; onClose: () => void };

const STATUS_MS = 2500;

/** The settings: a list of sections and the pane of the one in force. Closed, it renders again only when its own props or data change. */
export const SettingsSheet = memo(function SettingsSheet({ open, onClose }: SettingsSheetProps) {
  const { company, companyId } = useCompany();
  const profile = useMyProfile(companyId);
  const wide = useWide();
  const [current, setCurrent] = useState<SectionKey | null>(null);
  const [edits, setEdits] = useState<ProfileEdits>({ name: null, dept: null });
  const [status, setStatus] = useTransient<string>(STATUS_MS);
  const save = useSavePreference(companyId, setStatus);

  const close = useCallback(() => {
    setCurrent(null);
    onClose();
  }, [onClose]);
  const inForce: SectionKey | null = current ?? (wide ? "profile" : null);

  useEffect(() => {
    if (!open) return;
    document.documentElement.classList.add("sheet-open");
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (!wide && current !== null) setCurrent(null);
      else close();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      document.documentElement.classList.remove("sheet-open");
      window.removeEventListener("keydown", onKey);
    };
  }, [open, wide, current, close]);

  if (!open) return null;
  const title = SETTINGS_SECTIONS.find((s) => s.key === inForce)?.title ?? "";
  const closeButton = (
    <button type="button" className="tool" aria-label="Close settings" onClick={close}>
      <CrossIcon />
    </button>
  );

  const body: Record<SectionKey, () => ReactNode> = {
    profile: () => <ProfileSection profile={profile} companyId={companyId} edits={edits} onEdits={setEdits} onStatus={setStatus} />,
    company: () => <CompanyPanel onStatus={setStatus} />,
    appearance: () => <AppearanceSection profile={profile} save={save} />,
    reactions: () => <ReactionsSection profile={profile} save={save} />,
    sounds: () => <SoundsSection profile={profile} save={save} />,
    privacy: () => <PrivacySection />,
    account: () => <AccountSection profile={profile} />,
  };

  return (
    <>
      <div className="sheet-scrim" onClick={close} />
      <div className="settings" role="dialog" aria-modal="true" aria-label="Settings">
        {(wide || inForce === null) && (
          <SettingsNav
            wide={wide}
            inForce={inForce}
            profile={profile}
            companyName={company?.name ?? null}
            onPick={setCurrent}
            closeButton={closeButton}
          />
        )}
        {inForce !== null && (
          <section className="settings-pane" aria-labelledby="settings-pane-title">
            <header className="settings-pane-hd">
              {!wide && (
                <button type="button" className="tool" aria-label="All settings" onClick={() => setCurrent(null)}>
                  <ChevronLeft />
                </button>
              )}
              <h2 id="settings-pane-title">{title}</h2>
              {status !== null && (
                <span className="settings-status" role="status">
                  {status}
                </span>
              )}
              {wide && closeButton}
            </header>
            <div className="settings-body scroll-thin">{body[inForce]()}</div>
          </section>
        )}
      </div>
    </>
  );
});
