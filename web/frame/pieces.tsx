"use client";

import { createContext, useContext, useMemo, type ComponentType, type ReactNode } from "react";

// Pieces a feature shows that another feature owns. Features never import each
// other: the one that shows a piece takes it from here, and app/ fills it in. An
// unfilled piece renders nothing, so a feature tested alone needs none of them.

export type ReminderPickerProps = { value: number | null; onChange: (t: number | null) => void };

export type Pieces = {
  /** The settings sheet, opened from the rail and the phone top bar. */
  SettingsSheet: ComponentType<{ open: boolean; onClose: () => void }>;
  /** The due reminders, shown by the rail and the phone top bar. */
  DueBanner: ComponentType;
  /** This device's push registration (app build), mounted with the rail. */
  PushRegistration: ComponentType;
  /** When to be reminded of a note: the note sheet and the reminders page. */
  ReminderPicker: ComponentType<ReminderPickerProps>;
};

const nothing = () => null;
const EMPTY: Pieces = { SettingsSheet: nothing, DueBanner: nothing, PushRegistration: nothing, ReminderPicker: nothing };

const PiecesContext = createContext<Pieces>(EMPTY);

export function PiecesProvider({ pieces, children }: { pieces: Partial<Pieces>; children: ReactNode }) {
  const value = useMemo(() => ({ ...EMPTY, ...pieces }), [pieces]);
  return <PiecesContext.Provider value={value}>{children}</PiecesContext.Provider>;
}

export function usePieces(): Pieces {
  return useContext(PiecesContext);
}
