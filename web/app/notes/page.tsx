import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { NotesView } from "@/notes/NotesView";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place.
export default function NotesPage() {
  return (
    <AppGate>
      <main data-page="notes" className="app-shell flex">
        <Suspense>
          <NotesView />
        </Suspense>
      </main>
    </AppGate>
  );
}
