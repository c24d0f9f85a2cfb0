import { useState } from "react";
import { MessageText } from "./MessageText";

export type MorphTextProps = { text: string; from?: string; myHandle?: string };

/** The text, cross-fading from an earlier one. Keyed by the text, so each edit starts afresh. */
export function MorphText({ text, from, myHandle }: MorphTextProps) {
  const [old, setOld] = useState(from !== undefined && from !== text ? from : null);
  return (
    <span className="morph">
      {old !== null ? (
        <span className="morph-old" aria-hidden="true" onAnimationEnd={() => setOld(null)}>
          <MessageText text={old} myHandle={myHandle} />
        </span>
      ) : null}
      <MessageText text={text} myHandle={myHandle} className={old !== null ? "morph-now morph-new" : "morph-now"} />
    </span>
  );
}
