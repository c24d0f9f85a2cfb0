// Placeholder until this page lands: shows its route name.
export default function NotesPage() {
  return <main data-route="/notes">/notes</main>;
}
