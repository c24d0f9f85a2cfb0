import type { KeyboardEvent } from "react";
import { CODE_LENGTH } from "@/convex/shared/inviteCodes";
import { MAX_NAME } from "@/convex/shared/limits";

/** The small "optional" after a field's label. */
export function OptionalTag() {
  return <span className="font-normal text-[var(--faint)]">optional</span>;
}

export type NameFieldProps = {
  label: string;
  value: string;
  onChange: (value: string) => void;
  /** Marks the field "optional" after its label. */
  optional?: boolean;
  autoFocus?: boolean;
  placeholder?: string;
  onKeyDown?: (event: KeyboardEvent) => void;
};

/** A labelled name or department input, held to the server's name length. */
export function NameField({ label, value, onChange, optional, autoFocus, placeholder, onKeyDown }: NameFieldProps) {
  return (
    <label className="block">
      <span className="field-label">
        {label}
        {optional && (
          <>
            {" "}
            <OptionalTag />
          </>
        )}
      </span>
      <input
        className="field"
        autoFocus={autoFocus}
        maxLength={MAX_NAME}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </label>
  );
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
        maxLength={CODE_LENGTH}
        placeholder="ABCD234XYZ"
        value={value}
        onChange={(e) => onChange(e.target.value.toUpperCase())}
        onKeyDown={onKeyDown}
      />
    </label>
  );
}
