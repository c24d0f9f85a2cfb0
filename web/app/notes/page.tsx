import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { NotesView, PageFrame } from "@/app/_components/gatedParts";
import { LoaderPage } from "@/frame/brand/KivoLoader";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place, with the rail beside it on wide screens.
export default function NotesPage() {
  return (
    <AppGate>
      <Suspense fallback={<LoaderPage />}>
        <PageFrame tab="notes">
          <main data-page="notes" className="flex min-w-0 flex-1 flex-col">
            <NotesView />
          </main>
        </PageFrame>
      </Suspense>
    </AppGate>
  );
}
