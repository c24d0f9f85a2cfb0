import { Suspense } from "react";
import { SignInPage } from "@/accounts/SignInPage";
import { LoaderPage } from "@/frame/brand/KivoLoader";

// The form reads the query string, so it shows once the scripts run; the loading screen is
// pre-rendered until then, as on the pages the window opens with.
export default function SignInRoute() {
  return (
    <Suspense fallback={<LoaderPage />}>
      <SignInPage />
    </Suspense>
  );
}
