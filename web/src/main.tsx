import { render } from 'preact';
import './styles/app.css';

function App() {
  return <main class="app">Corvane</main>;
}

render(<App />, document.getElementById('root')!);
