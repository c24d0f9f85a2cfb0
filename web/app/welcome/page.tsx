// Placeholder until this page lands: shows its route name.
export default function WelcomePage() {
  return <main data-route="/welcome">/welcome</main>;
}
