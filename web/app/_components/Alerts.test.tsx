// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import { dueRecord } from "@/reminders/reminderRecords";

// The page-wide alerts beside both places that show the due-reminder banner (the rail and
// the phone top bar, which the notes and reminders pages mount together): a reminder that
// falls due is announced once, by the bell and by the system.
const backend = fakeBackend();
const { answers } = backend;
const due = backend.query("notes:dueReminders");
vi.mock("@/data/spaces", () => ({ useMySpaces: backend.query("spaces:mine"), useCreatable: backend.query("spaces:creatable") }));
vi.mock("@/data/notes", () => ({
  useNotesCount: backend.query("notes:count"),
  useDueReminders: due,
  useCompleteReminder: backend.mutation("notes:completeReminder"),
  useSnoozeReminder: backend.mutation("notes:snoozeReminder"),
}));
vi.mock("@/data/profiles", () => ({ useMyProfile: backend.query("profiles:me") }));
vi.mock("@/accounts/CompanyProvider", async (original) => ({
  ...(await original<typeof import("@/accounts/CompanyProvider")>()),
  useCompany: () => ({ companyId: "k1", company: null, companies: [], switchTo: () => {}, loading: false }),
}));
vi.mock("convex/react", async (original) => ({
  ...(await original<typeof import("convex/react")>()),
  useConvexAuth: () => ({ isAuthenticated: true, isLoading: false }),
}));
vi.mock("next/navigation", () => ({
  usePathname: () => "/reminders",
  useSearchParams: () => new URLSearchParams(""),
  useRouter: () => ({ push: () => {}, replace: () => {} }),
}));
vi.mock("@/settings/SettingsSheet", () => ({ SettingsSheet: () => null }));
vi.mock("@/settings/PushRegistration", () => ({ PushRegistration: () => null }));
vi.mock("@/sealing/useDecryption", async () => ({
  ...(await import("@/sealing/decryptionCache")),
  useDecryption: () => 0,
  readTextAt: () => "Ship the beta",
}));
const bells: string[] = [];
vi.mock("@/frame/sound", () => ({
  playNotify: async (id: string) => void bells.push(id),
  playTap: () => {},
  preloadSound: () => {},
  setTapSounds: () => {},
  unlockAudio: () => {},
}));

const shown: string[] = [];
class RecordedNotification {
  static permission = "granted";
  onclick: (() => void) | null = null;
  constructor(_title: string, options: { tag?: string }) {
    shown.push(options.tag ?? "");
  }
}

const { Alerts } = await import("./Alerts");
const { Rail } = await import("@/spaces/Rail");
const { FeaturePieces } = await import("./FeaturePieces");
const { PhoneTop } = await import("@/spaces/PhoneTop");

const reminder = dueRecord("n1", { enc: { v: 1, iv: "i", ct: "c" } });

let screen: Screen;
beforeEach(() => {
  backend.reset();
  bells.length = 0;
  shown.length = 0;
  vi.stubGlobal("Notification", RecordedNotification);
  answers.set("profiles:me", { userId: "u0", name: "Ada Lind", avatarColor: 1, photo: null, notifySound: "kivo2" });
  answers.set("spaces:mine", []);
  answers.set("spaces:creatable", { loop: true, commons: true });
  answers.set("notes:count", 1);
});
afterEach(() => {
  screen?.unmount();
  vi.unstubAllGlobals();
});

test("a reminder falling due rings the bell once and raises one system notification, with the rail and the top bar both mounted", async () => {
  answers.set("notes:dueReminders", []);
  const page = () => (
    <FeaturePieces>
      <Alerts />
      <Rail />
      <PhoneTop />
    </FeaturePieces>
  );
  screen = await render(page());
  answers.set("notes:dueReminders", [reminder]);
  await screen.rerender(page());
  await screen.rerender(page());

  expect(screen.container.querySelectorAll(".nudges")).toHaveLength(2);
  expect(bells).toEqual(["kivo2"]);
  expect(shown).toEqual(["korvel-reminder-n1"]);
});
