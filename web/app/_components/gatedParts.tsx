"use client";

import { lazy, type ComponentType } from "react";

// What an app page shows behind its gate arrives once the gate opens: a signed-out window
// (the desktop window starts on the home page and goes on to sign-in) never fetches, parses
// or runs the rail, the conversation, settings or set-up screens.
// Each is a component of its own (pages are server components: what they import from here must
// be a client component, not a lazy object).
function later<P extends object>(load: () => Promise<ComponentType<P>>) {
  const Loaded = lazy(() => load().then((component) => ({ default: component })));
  return function Later(props: P) {
    return <Loaded {...props} />;
  };
}

export const HomePage = later(() => import("@/spaces/HomePage").then((m) => m.HomePage));
export const InfoPage = later(() => import("./InfoPage").then((m) => m.InfoPage));
export const PageFrame = later(() => import("./PageFrame").then((m) => m.PageFrame));
export const NotesView = later(() => import("@/notes/NotesView").then((m) => m.NotesView));
export const RemindersView = later(() => import("@/notes/RemindersView").then((m) => m.RemindersView));
export const SpaceFromAddress = later(() => import("../s/_components/SpaceFromAddress").then((m) => m.SpaceFromAddress));
export const FeaturePieces = later(() => import("./FeaturePieces").then((m) => m.FeaturePieces));
export const ReminderAlarmSync = later(() => import("@/notes/ReminderAlarmSync").then((m) => m.ReminderAlarmSync));
export const CompanySetup = later(() => import("@/accounts/CompanySetup").then((m) => m.CompanySetup));
