"use client";

import { useAuthActions } from "@convex-dev/auth/react";
import { useRouter } from "next/navigation";
import { useE2EE } from "@/sealing/E2EEProvider";
import type { SettingsProfile } from "./sections";

/** "You're signed in as Ada (@ada)." */
export function signedInLine(profile: SettingsProfile | null | undefined): string {
  if (!profile) return "You're signed in.";
  return profile.handle ? `You're signed in as ${profile.name} (@${profile.handle}).` : `You're signed in as ${profile.name}.`;
}

/** Who is signed in, and signing out: the device locks first, then the session ends. */
export function AccountSection({ profile }: { profile: SettingsProfile | null | undefined }) {
  const { lock } = useE2EE();
  const { signOut } = useAuthActions();
  const router = useRouter();
  async function leave() {
    await lock();
    try {
      await signOut();
    } catch {
      // Still locked: the gate shows the unlock screen.
      return;
    }
    router.replace("/signin");
    router.refresh();
  }
  return (
    <div className="settings-card">
      <h3>Signed in</h3>
      <p>{signedInLine(profile)}</p>
      <div className="settings-actions">
        <button type="button" className="btn btn-danger" onClick={() => void leave()}>
          Sign out
        </button>
      </div>
    </div>
  );
}
