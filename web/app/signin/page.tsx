import { Suspense } from "react";
import { SignInPage } from "@/accounts/SignInPage";

// The form reads the query string, so it shows once the scripts run.
export default function SignInRoute() {
  return (
    <Suspense>
      <SignInPage />
    </Suspense>
  );
}
