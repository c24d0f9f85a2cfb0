"use client";

import s from "./sections.module.css";
import { useTypedPhrase } from "./useTypedPhrase";

export type TypedPhraseProps = { phrases: readonly string[]; running: boolean };

/** The headline's typed ending with its caret. */
export function TypedPhrase({ phrases, running }: TypedPhraseProps) {
  const { text, typing } = useTypedPhrase(phrases, running);
  return (
    <span className={s.typed} data-typing={typing ? "" : undefined}>
      {text}
      <span className={s.caret} />
    </span>
  );
}
