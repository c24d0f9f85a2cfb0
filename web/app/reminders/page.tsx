import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { PageFrame, RemindersView } from "@/app/_components/gatedParts";
import { LoaderPage } from "@/frame/brand/KivoLoader";

// The gate pre-renders the loading screen; the `focus` query is read below the suspense boundary.
export default function RemindersPage() {
  return (
    <AppGate>
      <Suspense fallback={<LoaderPage />}>
        <PageFrame tab="reminders">
          <main data-page="reminders" className="flex min-w-0 flex-1 flex-col">
            <RemindersView />
          </main>
        </PageFrame>
      </Suspense>
    </AppGate>
  );
}
