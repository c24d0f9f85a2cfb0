import { Avatar } from "@/frame/Avatar";
import type { Person } from "@/data/spaces";

export type MentionPickerProps = {
  people: Person[];
  highlighted: number;
  onPick(handle: string): void;
  onHighlight(index: number): void;
};

/** The people a typed "@" fragment matches; pressing one keeps the field's focus. */
export function MentionPicker({ people, highlighted, onPick, onHighlight }: MentionPickerProps) {
  if (people.length === 0) return null;
  return (
    <div className="picker" role="listbox" aria-label="People here">
      <div className="tag">People here</div>
      {people.map((p, i) => (
        <button
          key={p.userId}
          type="button"
          role="option"
          aria-selected={i === highlighted}
          className={i === highlighted ? "picker-row on" : "picker-row"}
          onMouseDown={(e) => {
            e.preventDefault();
            onPick(p.handle);
          }}
          onMouseEnter={() => onHighlight(i)}
        >
          <Avatar name={p.name} color={p.avatarColor} photo={p.photo} size="26px" fontSize="10px" />
          <span className="picker-name">{p.name}</span>
          <span className="picker-sub">{p.dept ?? `@${p.handle}`}</span>
        </button>
      ))}
    </div>
  );
}
