"use client";

import type { ReactNode } from "react";
import { PiecesProvider, type Pieces } from "@/frame/pieces";
import { DueBanner } from "@/reminders/DueBanner";
import { ReminderPicker } from "@/reminders/ReminderPicker";
import { PushRegistration } from "@/settings/PushRegistration";
import { SettingsSheet } from "@/settings/SettingsSheet";

const PIECES: Pieces = { SettingsSheet, DueBanner, PushRegistration, ReminderPicker };

/** Fills in the pieces features show of one another: the rail's settings sheet and due banner, the note sheet's reminder picker. */
export function FeaturePieces({ children }: { children: ReactNode }) {
  return <PiecesProvider pieces={PIECES}>{children}</PiecesProvider>;
}
