"use client";

import { useState } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { usePieces } from "@/frame/pieces";
import { Brand } from "./Brand";
import { MeButton } from "./MeButton";
import "./rail.css";
import "./tabbar.css";

/** The top bar of the notes and reminders pages on narrow screens. */
export function PhoneTop() {
  const { companyId } = useCompany();
  const profile = useMyProfile(companyId);
  const [settings, setSettings] = useState(false);
  const { SettingsSheet, DueBanner } = usePieces();
  return (
    <div className="phone-top">
      <Brand company />
      <MeButton profile={profile} className="rail-me mr-1" onClick={() => setSettings(true)} />
      <SettingsSheet open={settings} onClose={() => setSettings(false)} />
      <DueBanner />
    </div>
  );
}
