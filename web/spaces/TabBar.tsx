"use client";

import Link from "next/link";
import type { CSSProperties } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useDueReminders } from "@/data/notes";
import { useMySpaces } from "@/data/spaces";
import { cappedText } from "./railModel";
import { tabBadge, TABS, type TabKey } from "./tabs";
import { Glyph } from "./icons";
import "./tabbar.css";

const ICON = { all: "home", duet: "duet", loop: "loop", commons: "commons", notes: "bookmark", reminders: "bell" } as const;

/** The floating bar of sections on narrow screens. */
export function TabBar({ active }: { active: TabKey }) {
  const { companyId } = useCompany();
  const rows = useMySpaces(companyId);
  const due = useDueReminders(true)?.length ?? 0;
  const index = TABS.findIndex((t) => t.key === active);
  return (
    <nav className="tabbar md:hidden" aria-label="Sections" style={{ "--i": index, "--n": TABS.length } as CSSProperties}>
      <span className="tabbar-kivo" aria-hidden="true">
        <span key={active} className="tabbar-kivo-blob" />
      </span>
      {TABS.map((tab) => {
        const on = tab.key === active;
        const badge = tabBadge(tab.key, rows, due);
        return (
          <Link key={tab.key} href={tab.href} replace className={on ? "tabbar-item on" : "tabbar-item"} aria-current={on ? "page" : undefined}>
            <span className="tabbar-icon">
              <Glyph name={ICON[tab.key]} size={22} stroke={1.9} />
              {badge > 0 && !on && <span className="tabbar-badge">{cappedText(badge)}</span>}
            </span>
            <span className="tabbar-label">{tab.label}</span>
          </Link>
        );
      })}
    </nav>
  );
}
