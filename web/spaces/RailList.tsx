import type { SpaceKind, SpaceRow } from "@/data/spaces";
import { optionOf, RAIL_SECTIONS } from "./kinds";
import { SECTION_ROWS, shownRows, type RailFilter } from "./railModel";
import { RailRow } from "./RailRow";
import { Glyph } from "./icons";

/** A row with its preview line and whether the search and filter keep it. */
export type RailEntry = { row: SpaceRow; preview: string; matches: boolean };

type RailListProps = {
  entries: readonly RailEntry[];
  oneList: boolean;
  tab: SpaceKind | null;
  filter: RailFilter;
  search: string;
  wide: boolean;
  openId: string | null;
  expanded: ReadonlySet<SpaceKind>;
  onExpand: (kind: SpaceKind, on: boolean) => void;
  canCreate: (kind: SpaceKind) => boolean;
  onCreate: (kind: SpaceKind) => void;
  hrefOf: (row: SpaceRow) => string;
};

const nothingMatches = (search: string) => `Nothing matches “${search}”.`;

function oneListEmpty(search: string, filter: RailFilter): string {
  if (search.trim() !== "") return nothingMatches(search);
  if (filter === "mentions") return "No one has mentioned you lately.";
  if (filter === "duet" || filter === "loop" || filter === "commons") {
    return `No ${RAIL_SECTIONS.find((s) => s.key === filter)!.label.toLowerCase()} yet.`;
  }
  return "You're all caught up.";
}

/** The rail's conversations: one list on the narrow home page, else sections by kind. */
export function RailList(props: RailListProps) {
  const { entries, oneList, tab, filter, search, wide, openId, expanded, canCreate, onCreate, hrefOf } = props;
  const searching = search.trim() !== "";
  const row = (e: RailEntry, showKind: boolean) => (
    <RailRow key={e.row._id} row={e.row} href={hrefOf(e.row)} preview={e.preview} open={e.row._id === openId} showKind={showKind} />
  );

  if (oneList) {
    const matching = entries.filter((e) => e.matches);
    const byKind = filter === "duet" || filter === "loop" || filter === "commons";
    if (matching.length === 0) return <p className="rail-none">{oneListEmpty(search, filter)}</p>;
    return <div className="grid gap-0.5">{matching.map((e) => row(e, !byKind))}</div>;
  }

  const sections = RAIL_SECTIONS.filter((s) => (tab === null ? true : s.key === tab));
  return (
    <>
      {sections.map((section) => {
        const ofKind = entries.filter((e) => e.row.kind === section.key);
        const creatable = canCreate(section.key);
        if (ofKind.length === 0 && section.key !== tab && !creatable) return null;
        const option = optionOf(section.key);
        const lower = section.label.toLowerCase();
        const matching = ofKind.filter((e) => e.matches);
        const open = expanded.has(section.key);
        const shown = shownRows(matching, !wide || searching || open, openId);
        return (
          <section key={section.key} className="grid gap-0.5" aria-label={section.label}>
            {tab === null && (
              <div className="flex items-center justify-between px-2.5 pb-1">
                <span className="tag">{section.label}</span>
                {creatable && (
                  <button type="button" className="rail-add" aria-label={option.title} title={option.blurb} onClick={() => onCreate(section.key)}>
                    <Glyph name="plus" size={14} stroke={2.4} />
                  </button>
                )}
              </div>
            )}
            {ofKind.length === 0 ? (
              creatable ? (
                <button type="button" className="rail-empty" onClick={() => onCreate(section.key)}>
                  {option.empty}
                </button>
              ) : (
                <p className="rail-none">No {lower} yet.</p>
              )
            ) : matching.length === 0 ? (
              <p className="rail-none">
                {searching
                  ? nothingMatches(search)
                  : filter === "unread"
                    ? `No unread ${lower} — you're all caught up.`
                    : `No one has mentioned you in ${lower} lately.`}
              </p>
            ) : (
              shown.map((e) => row(e, false))
            )}
            {shown.length < matching.length && (
              <button type="button" className="rail-more" onClick={() => props.onExpand(section.key, true)}>
                Show all {matching.length}
              </button>
            )}
            {wide && open && matching.length > SECTION_ROWS && !searching && (
              <button type="button" className="rail-more" onClick={() => props.onExpand(section.key, false)}>
                Show fewer
              </button>
            )}
          </section>
        );
      })}
    </>
  );
}
