import { IS_APP } from "@/frame/flags";
import { signedOutStartScript } from "./signedOutStart";

/** Rendered first on the start page, so that the script runs while the document is still parsed. */
export function SignedOutStart() {
  if (!IS_APP) return null;
  return <script dangerouslySetInnerHTML={{ __html: signedOutStartScript }} />;
}
