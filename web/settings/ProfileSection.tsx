"use client";

import { useState } from "react";
import type { Id } from "@/convex/_generated/dataModel";
import { MAX_NAME } from "@/convex/shared/limits";
import { errorText } from "@/frame/errorText";
import { useUpdateSettings } from "@/data/profiles";
import { PhotoPicker } from "./PhotoPicker";
import type { SettingsProfile } from "./sections";

/** The name and department as typed; null until the user types in that field. */
export type ProfileEdits = { name: string | null; dept: string | null };

export type ProfileSectionProps = {
  profile: SettingsProfile | null | undefined;
  companyId: Id<"companies"> | null;
  edits: ProfileEdits;
  onEdits: (edits: ProfileEdits) => void;
  onStatus: (text: string) => void;
};

/** Whether "Save profile" can send: something changed and the name is not blank. */
export function canSaveProfile(profile: SettingsProfile | null | undefined, name: string, dept: string): boolean {
  if (!profile) return false;
  const changed = name.trim() !== profile.name || dept.trim() !== (profile.dept ?? "");
  return changed && name.trim() !== "";
}

/** The photo, name and department everyone on the team sees. */
export function ProfileSection({ profile, companyId, edits, onEdits, onStatus }: ProfileSectionProps) {
  const update = useUpdateSettings();
  const [saving, setSaving] = useState(false);
  const name = edits.name ?? profile?.name ?? "";
  const dept = edits.dept ?? profile?.dept ?? "";

  async function saveProfile() {
    if (!companyId) return;
    setSaving(true);
    try {
      await update({ companyId, name, dept });
      onEdits({ name: null, dept: null });
      onStatus("Saved");
    } catch (failure) {
      onStatus(errorText(failure, "Couldn't save that."));
    } finally {
      setSaving(false);
    }
  }

  return (
    <div className="settings-card">
      <h3>How you appear</h3>
      <p>Your photo, name and department, as everyone on your team sees them.</p>
      {profile && <PhotoPicker name={name.trim() || profile.name} color={profile.avatarColor} photo={profile.photo} onStatus={onStatus} />}
      <div className="settings-handle">{profile ? `@${profile.handle}` : ""}</div>
      <div className="settings-fields">
        <label>
          <span className="field-label">Name</span>
          <input className="field" value={name} maxLength={MAX_NAME} onChange={(e) => onEdits({ ...edits, name: e.target.value })} />
        </label>
        <label>
          <span className="field-label">Department</span>
          <input
            className="field"
            value={dept}
            maxLength={MAX_NAME}
            placeholder="e.g. Operations"
            onChange={(e) => onEdits({ ...edits, dept: e.target.value })}
          />
        </label>
      </div>
      <div className="settings-actions">
        <button type="button" className="btn btn-primary" disabled={saving || !canSaveProfile(profile, name, dept)} onClick={saveProfile}>
          Save profile
        </button>
      </div>
    </div>
  );
}
