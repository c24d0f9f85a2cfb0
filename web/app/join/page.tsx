// Placeholder until this page lands: shows its route name.
export default function JoinPage() {
  return <main data-route="/join">/join</main>;
}
