import type { SpaceKind } from "@/data/spaces";
import type { RailFilter } from "./railModel";
import { Glyph } from "./icons";

const PLACEHOLDER: Record<SpaceKind, string> = {
  duet: "Search duets",
  loop: "Search loops",
  commons: "Search commons",
};

type Chip = { filter: RailFilter; label: string; count?: number };

type RailToolsProps = {
  search: string;
  onSearch: (text: string) => void;
  tab: SpaceKind | null;
  /** Shown on the narrow home page only. */
  chips: boolean;
  filter: RailFilter;
  onFilter: (filter: RailFilter) => void;
  counts: { unread: number; mentions: number };
};

/** The search field and, on the narrow home page, the filter chips. */
export function RailTools({ search, onSearch, tab, chips, filter, onFilter, counts }: RailToolsProps) {
  const list: Chip[] = [
    { filter: "all", label: "All" },
    { filter: "unread", label: "Unread", count: counts.unread },
    { filter: "mentions", label: "@ Mentions", count: counts.mentions },
    ...(tab === null
      ? ([
          { filter: "duet", label: "Duets" },
          { filter: "loop", label: "Loops" },
          { filter: "commons", label: "Commons" },
        ] as Chip[])
      : []),
  ];
  return (
    <div className="rail-tools grid gap-2.5">
      <label className="rail-search">
        <Glyph name="search" size={16} />
        <input
          value={search}
          aria-label="Search conversations"
          placeholder={tab === null ? "Search conversations" : PLACEHOLDER[tab]}
          onChange={(e) => onSearch(e.target.value)}
        />
        {search !== "" && (
          <button type="button" className="rail-search-clear" aria-label="Clear search" onClick={() => onSearch("")}>
            <Glyph name="close" size={14} />
          </button>
        )}
      </label>
      {chips && (
        <div className="chips" role="radiogroup" aria-label="Show">
          {list.map((chip) => (
            <button
              key={chip.filter}
              type="button"
              role="radio"
              aria-checked={filter === chip.filter}
              className={filter === chip.filter ? "chip on" : "chip"}
              onClick={() => onFilter(chip.filter)}
            >
              {chip.label}
              {chip.count !== undefined && chip.count > 0 && <b>{chip.count}</b>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
