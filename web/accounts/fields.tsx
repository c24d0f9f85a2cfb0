import type { KeyboardEvent } from "react";

/** The small "optional" after a field's label. */
export function OptionalTag() {
  return <span className="font-normal text-[var(--faint)]">optional</span>;
}

export type CodeFieldProps = {
  value: string;
  onChange: (value: string) => void;
  autoFocus?: boolean;
  onKeyDown?: (event: KeyboardEvent) => void;
};

/** An invitation code input: monospace, and upper case as it is typed or pasted. */
export function CodeField({ value, onChange, autoFocus, onKeyDown }: CodeFieldProps) {
  return (
    <label className="block w-full text-left">
      <span className="field-label">Invitation code</span>
      <input
        className="field nc-code"
        autoFocus={autoFocus}
        maxLength={16}
        placeholder="ABCD234XYZ"
        value={value}
        onChange={(e) => onChange(e.target.value.toUpperCase())}
        onKeyDown={onKeyDown}
      />
    </label>
  );
}
