import type { SpaceKind } from "@/data/spaces";
import { CREATE_OPTIONS } from "./kinds";
import { Glyph } from "./icons";

type CreateMenuProps = {
  at: "at-rail" | "at-fab";
  canCreate: (kind: SpaceKind) => boolean;
  onPick: (kind: SpaceKind) => void;
  onClose: () => void;
};

/** The menu of new conversations, over a scrim that closes it. */
export function CreateMenu({ at, canCreate, onPick, onClose }: CreateMenuProps) {
  return (
    <>
      <div className="create-scrim" onClick={onClose} />
      <div role="menu" className={`create-menu ${at}`}>
        {CREATE_OPTIONS.filter((o) => canCreate(o.kind)).map((o) => (
          <button key={o.kind} type="button" role="menuitem" className="create-option" onClick={() => onPick(o.kind)}>
            <span className="settings-ic" style={{ color: o.tint, background: `color-mix(in oklab, ${o.tint} 14%, transparent)` }}>
              <Glyph name={o.kind} />
            </span>
            <span className="grid text-left">
              <b>{o.title}</b>
              <small>{o.blurb}</small>
            </span>
          </button>
        ))}
      </div>
    </>
  );
}
