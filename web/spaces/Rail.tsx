"use client";

import { useCallback, useEffect, useMemo, useState } from "react";
import { usePathname, useRouter, useSearchParams } from "next/navigation";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { spaceHref } from "@/frame/routes";
import { useWide } from "@/frame/useNow";
import { readTextAt, useDecryption, type DecryptItem } from "@/sealing/useDecryption";
import { usePieces } from "@/frame/pieces";
import { IS_APP } from "@/frame/flags";
import { useCreatable, useMySpaces, type SpaceKind, type SpaceRow } from "@/data/spaces";
import { useDueReminders, useNotesCount } from "@/data/notes";
import { isKind, optionOf } from "./kinds";
import { canCreate, chipCounts, cleanPath, previewLine, rowMatches, type RailFilter } from "./railModel";
import { CreateMenu } from "./CreateMenu";
import { NewDuetDialog } from "./NewDuetDialog";
import { NewSpaceDialog } from "./NewSpaceDialog";
import { RailFoot } from "./RailFoot";
import { RailList, type RailEntry } from "./RailList";
import { RailPages } from "./RailPages";
import { RailTools } from "./RailTools";
import { Glyph } from "./icons";
import { Brand } from "./Brand";
import { MeButton } from "./MeButton";
import "./rail.css";

type Menu = "at-rail" | "at-fab" | null;

/** The conversation list of the active company, with everything it opens. */
export function Rail() {
  const router = useRouter();
  const path = cleanPath(usePathname() ?? "/");
  const params = useSearchParams();
  const wide = useWide();
  const { companyId } = useCompany();
  const rows = useMySpaces(companyId);
  const profile = useMyProfile(companyId);
  const notes = useNotesCount(companyId);
  const creatable = useCreatable(companyId);
  const dueReminders = useDueReminders(true);

  const [menu, setMenu] = useState<Menu>(null);
  const [dialog, setDialog] = useState<SpaceKind | null>(null);
  const [settings, setSettings] = useState(false);
  const { SettingsSheet, DueBanner, PushRegistration } = usePieces();
  const [search, setSearch] = useState("");
  const [expanded, setExpanded] = useState<ReadonlySet<SpaceKind>>(new Set());

  const home = path === "/";
  const openId = path === "/s" ? params.get("id") : null;
  const tabParam = params.get("tab");
  const tab = !wide && home && isKind(tabParam) ? tabParam : null;
  const oneList = !wide && home && tab === null;

  // A filter holds only under the tab it was chosen on.
  const [chosen, setChosen] = useState<{ tab: SpaceKind | null; filter: RailFilter }>({ tab, filter: "all" });
  if (chosen.tab !== tab) setChosen({ tab, filter: "all" });
  const filter = chosen.tab === tab ? chosen.filter : "all";

  useEffect(() => {
    if (profile && profile.onboardedAt === undefined) router.replace("/welcome");
  }, [profile, router]);

  const closeMenu = useCallback(() => setMenu(null), []);
  // Kept across renders: the foot and the closed sheet then skip the rail's render on every change of the list.
  const openSettings = useCallback(() => setSettings(true), []);
  const closeSettings = useCallback(() => setSettings(false), []);
  useCloseOnEscape(menu !== null, closeMenu);

  const boxes = useMemo<DecryptItem[]>(
    () => (rows ?? []).flatMap((r) => (r.preview && "enc" in r.preview ? [{ scope: r._id, box: r.preview.enc }] : [])),
    [rows],
  );
  const counter = useDecryption(boxes);

  // Who is typing is drawn by each row on its own clock: a typist anywhere renders that row each second, not the rail.
  const entries: RailEntry[] = (rows ?? []).map((row) => {
    const opened = row.preview && "enc" in row.preview ? readTextAt(row._id, row.preview.enc, counter) : undefined;
    const preview = previewLine(row.preview, opened);
    return { row, preview, matches: rowMatches(row, preview, search, filter) };
  });

  const may = (kind: SpaceKind) => canCreate(kind, creatable);
  const create = (kind: SpaceKind) => {
    setMenu(null);
    setDialog(kind);
  };
  const due = (dueReminders ?? []).filter((r) => r.companyId === companyId).length;
  const loaded = rows !== undefined;
  const showFab = home && loaded && (tab === null || may(tab));
  const hrefOf = (row: SpaceRow) => spaceHref(row._id, undefined, tab ?? undefined);

  return (
    <nav
      aria-label="Conversations"
      className="rail scroll-thin flex w-full shrink-0 flex-col gap-4 overflow-y-auto p-3 pb-44 md:w-[280px] md:pb-5"
    >
      <div className="flex items-start justify-between gap-2">
        <Brand company />
        <div className="flex items-center gap-2 pt-2">
          <button
            type="button"
            className="rail-new"
            aria-haspopup="menu"
            aria-expanded={menu === "at-rail"}
            onClick={() => setMenu(menu === "at-rail" ? null : "at-rail")}
          >
            <Glyph name="plus" size={15} stroke={2.6} /> New
          </button>
          <MeButton profile={profile} className="rail-me md:hidden" onClick={openSettings} />
        </div>
      </div>

      <RailPages path={path} notes={notes ?? 0} due={due} />

      {!loaded && (
        <div className="grid gap-2" aria-hidden="true">
          {[0, 1, 2, 3].map((i) => (
            <span key={i} className="h-12 animate-pulse rounded-[14px] bg-[var(--line)]" />
          ))}
        </div>
      )}
      {loaded && rows.length > 0 && (
        <RailTools
          search={search}
          onSearch={setSearch}
          tab={tab}
          chips={!wide && home}
          filter={filter}
          onFilter={(f) => setChosen({ tab, filter: f })}
          counts={chipCounts(rows)}
        />
      )}
      {loaded && rows.length === 0 && <p className="rail-none">You are not in any conversations yet.</p>}
      {loaded && (rows.length > 0 || !oneList) && (
        <RailList
          entries={entries}
          oneList={oneList}
          tab={tab}
          filter={filter}
          search={search}
          wide={wide}
          openId={openId}
          expanded={expanded}
          onExpand={(kind, on) =>
            setExpanded((now) => {
              const next = new Set(now);
              if (on) next.add(kind);
              else next.delete(kind);
              return next;
            })
          }
          canCreate={may}
          onCreate={create}
          hrefOf={hrefOf}
        />
      )}

      {showFab && (
        <button
          type="button"
          className="fab"
          {...(tab === null
            ? { "aria-haspopup": "menu" as const, "aria-expanded": menu === "at-fab", onClick: () => setMenu(menu === "at-fab" ? null : "at-fab") }
            : { onClick: () => create(tab) })}
        >
          <Glyph name="plus" size={18} stroke={2.6} />
          {tab === null ? "New" : optionOf(tab).title}
        </button>
      )}
      {menu !== null && <CreateMenu at={menu} canCreate={may} onPick={create} onClose={closeMenu} />}

      <RailFoot profile={profile} onSettings={openSettings} />

      <SettingsSheet open={settings} onClose={closeSettings} />
      {dialog === "duet" && <NewDuetDialog onClose={() => setDialog(null)} />}
      {(dialog === "loop" || dialog === "commons") && <NewSpaceDialog kind={dialog} onClose={() => setDialog(null)} />}
      <DueBanner />
      {IS_APP && <PushRegistration />}
    </nav>
  );
}
