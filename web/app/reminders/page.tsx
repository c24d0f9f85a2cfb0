// Placeholder until this page lands: shows its route name.
export default function RemindersPage() {
  return <main data-route="/reminders">/reminders</main>;
}
